// The client back end of the test build of the module: a FakeMessengerClient
// (see fake_messenger_client.h) that plays the event script in the file
// CALLUMO_FAKE_SCRIPT names, from the plug-in's first attach on.
#include <cstdlib>

#include "platform/files.h"
#include "plugins/skype/module_client.h"
#include "plugins/skype/tests/fake_messenger_client.h"

namespace callumo {

MessengerClientFactory ModuleClientFactory() {
  return []() -> std::unique_ptr<MessengerClient> {
    auto client = std::make_unique<test::FakeMessengerClient>();
    const char* path = std::getenv("CALLUMO_FAKE_SCRIPT");
    std::string script;
    if (path && *path && plat::ReadWholeFile(path, script)) client->SetScript(script);
    return client;
  };
}

}  // namespace callumo
