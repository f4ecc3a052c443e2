#include "qt/EKQtHooks.h"
