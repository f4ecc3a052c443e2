#include "EKCModuleForm.h"
