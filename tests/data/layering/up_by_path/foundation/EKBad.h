#pragma once
#include "comm/EKPTransport.h"
