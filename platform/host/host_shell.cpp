#include "platform/host/host_shell.h"
