/*
 * Builds and takes apart the messages of the framework's exceptions. The XML classes keep their
 * code only inside the message: each constructor puts a prefix in front, and the matching accessor
 * cuts the same length off again.
 */
#include "center/app/framework/exceptions.h"

#include <cstring>

namespace center {

const char* FormatException::what() const noexcept { return "FormatException"; }
const char* LocaleException::what() const noexcept { return "LocaleException"; }
const char* OneInstanceAcquirementException::what() const noexcept {
  return "OneInstanceAcquirementException";
}
std::string OneInstanceAcquirementException::reason() const {
  return reason_.empty() ? "the single-instance protocol failed" : reason_;
}
const char* LibcurlInitializationException::what() const noexcept { return "LibcurlInitializationException"; }

XmlException::XmlException(const std::string& code) : std::runtime_error(kXmlExceptionPrefix + code) {}

// Relies on the constructor having put the prefix there; no search is made.
std::string XmlException::code() const { return std::string(what() + std::strlen(kXmlExceptionPrefix)); }

namespace {
constexpr const char* kObjectCodePrefix = "Object.";
}

// For objectCode "X", code() gives "Object.X" and objectCode() gives "X" again.
XmlObjectException::XmlObjectException(const std::string& objectCode, std::shared_ptr<const ObjectNode> node,
                                       std::u16string name)
    : XmlException(kObjectCodePrefix + objectCode), node_(std::move(node)), name_(std::move(name)) {}

std::string XmlObjectException::objectCode() const { return code().substr(std::strlen(kObjectCodePrefix)); }

}  // namespace center
