// The tests' real HTTPS server on 127.0.0.1, started once per test suite,
// with its certificate trusted by the uploads of the process.
#pragma once

#include <gtest/gtest.h>

#include "platform/testing/local_https.h"
#include "platform/testing/scratch.h"
#include "reader/sources/http.h"

namespace report::test {

class ReportServerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new plat::test::ScratchFolder;
    server_ = new plat::test::LocalHttpsServer(folder_->path());
    SetHttpCaFile(server_->CaFile());
  }
  static void TearDownTestSuite() {
    SetHttpCaFile("");
    delete server_;
    delete folder_;
    server_ = nullptr;
    folder_ = nullptr;
  }
  static plat::test::LocalHttpsServer& Server() { return *server_; }

 private:
  static inline plat::test::ScratchFolder* folder_ = nullptr;
  static inline plat::test::LocalHttpsServer* server_ = nullptr;
};

}  // namespace report::test
