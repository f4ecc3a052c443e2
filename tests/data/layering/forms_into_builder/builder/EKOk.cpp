#include "EKCForm.h"
