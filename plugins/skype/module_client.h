// The client back end a build of the module binds: the system's in the
// shipped module, the tests' fake in the test module.
#pragma once

#include "plugins/skype/messenger_client.h"

namespace callumo {

MessengerClientFactory ModuleClientFactory();

}  // namespace callumo
