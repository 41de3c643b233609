/*
 * The factory handed out here always returns a null pointer, so callers must handle having no
 * client.
 */
#include "plugins/skype/messenger_client.h"
#include "plugins/skype/module_client.h"

namespace callumo {

std::unique_ptr<MessengerClient> CreateSystemMessengerClient() { return nullptr; }

MessengerClientFactory ModuleClientFactory() { return &CreateSystemMessengerClient; }

}  // namespace callumo
