#include "EKPTransport.h"
