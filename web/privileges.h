// The network side gives up every privilege before it serves.
#pragma once

#include "web/account.h"

// As root, becomes `user`; then holds no capability and can gain none (no
// set-user-ID program, no file capability). Fails with the reason.
void drop_privileges(const account& user);
