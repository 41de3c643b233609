// The framework's failures: each kind's message as the entry points and the
// logs see it, and the class a handler catches it by.
#include "center/app/framework/exceptions.h"

#include <gtest/gtest.h>

#include <functional>

namespace center {
namespace {

struct ThrownCase {
  const char* name;
  std::function<void()> raise;
  const char* message;
};

TEST(ExceptionFamily, EachKindCarriesItsMessage) {
  const ThrownCase cases[] = {
      {"format", [] { throw FormatException(); }, "FormatException"},
      {"locale", [] { throw LocaleException(); }, "LocaleException"},
      {"instance", [] { throw OneInstanceAcquirementException(); }, "OneInstanceAcquirementException"},
      {"libcurl", [] { throw LibcurlInitializationException(); }, "LibcurlInitializationException"},
      {"file", [] { throw FileException(); }, std::exception().what()},
      {"mapping", [] { throw FileMappingException(); }, std::exception().what()},
      {"xml", [] { throw XmlException("ParseError"); }, "Exception.Runtime.Xml.ParseError"},
      {"object", [] { throw XmlObjectException("PropertyNotFound", nullptr, u"Name"); },
       "Exception.Runtime.Xml.Object.PropertyNotFound"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.raise();
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(ExceptionFamily, HandlersCatchByBaseClass) {
  // A mapping failure is a file failure; an object-cursor failure is an XML
  // failure and a runtime error.
  EXPECT_THROW(throw FileMappingException(), FileException);
  EXPECT_THROW(throw XmlObjectException("PartialRead", nullptr, u""), XmlException);
  EXPECT_THROW(throw XmlException("x"), std::runtime_error);
  // The simple kinds are not runtime errors: a handler of those must not swallow them.
  bool runtime = false;
  try {
    throw FormatException();
  } catch (const std::runtime_error&) {
    runtime = true;
  } catch (const std::exception&) {
  }
  EXPECT_FALSE(runtime);
}

TEST(ExceptionFamily, XmlCodesAndCarriedValuesSurviveCopies) {
  const XmlObjectException original("ChildEnterFailure", nullptr, u"Options");
  const XmlObjectException copy = original;  // handlers rethrow copies
  EXPECT_EQ(copy.code(), "Object.ChildEnterFailure");
  EXPECT_EQ(copy.objectCode(), "ChildEnterFailure");
  EXPECT_EQ(copy.name(), u"Options");
  EXPECT_EQ(copy.node(), nullptr);
  EXPECT_STREQ(copy.what(), original.what());

  const FileMappingException mapping;
  EXPECT_EQ(mapping.file(), nullptr);
  EXPECT_EQ(mapping.mapping(), nullptr);
}

}  // namespace
}  // namespace center
