// The failures of the control center's framework, one class per kind. The
// simple ones carry their own class name as message; the XML ones
// "Exception.Runtime.Xml." followed by a code. All are copyable and are
// caught by class.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace center {

class File;
class FileMapping;
class ObjectNode;

class FormatException : public std::exception {
 public:
  const char* what() const noexcept override;
};

class LocaleException : public std::exception {
 public:
  const char* what() const noexcept override;
};

// The single-instance protocol failed; the entry points end with -1. Its
// message is its class name; the reason says in words what happened, for
// the entry point to tell the user.
class OneInstanceAcquirementException : public std::exception {
 public:
  OneInstanceAcquirementException() = default;
  explicit OneInstanceAcquirementException(std::string reason) : reason_(std::move(reason)) {}
  const char* what() const noexcept override;
  // Never empty: without a reason given, "the single-instance protocol failed".
  std::string reason() const;

 private:
  std::string reason_;
};

class LibcurlInitializationException : public std::exception {
 public:
  const char* what() const noexcept override;
};

// A file operation failed. Carries the file concerned, or nothing when no
// file was open; the message is the standard exception's own.
class FileException : public std::exception {
 public:
  FileException() = default;
  explicit FileException(std::shared_ptr<const File> file) : file_(std::move(file)) {}
  // Null when no file was open.
  const File* file() const { return file_.get(); }

 private:
  std::shared_ptr<const File> file_;
};

// A file is larger than its reader takes: nothing of it was read.
class FileTooLargeException : public FileException {
 public:
  FileTooLargeException(std::shared_ptr<const File> file, int64_t size, int64_t limit)
      : FileException(std::move(file)), size_(size), limit_(limit) {}
  int64_t size() const { return size_; }
  int64_t limit() const { return limit_; }

 private:
  int64_t size_;
  int64_t limit_;
};

// Mapping a file failed. Also carries the mapping concerned, or nothing.
class FileMappingException : public FileException {
 public:
  FileMappingException() = default;
  FileMappingException(std::shared_ptr<const File> file, std::shared_ptr<const FileMapping> mapping)
      : FileException(std::move(file)), mapping_(std::move(mapping)) {}
  // Null when no mapping existed.
  const FileMapping* mapping() const { return mapping_.get(); }

 private:
  std::shared_ptr<const FileMapping> mapping_;
};

// The prefix of every XML failure's message.
inline constexpr const char* kXmlExceptionPrefix = "Exception.Runtime.Xml.";

class XmlException : public std::runtime_error {
 public:
  // The message is the prefix followed by `code`.
  explicit XmlException(const std::string& code);
  // The code alone (the message without its prefix).
  std::string code() const;
};

// A failure of the object cursor: the message reads the prefix, "Object."
// and the code. Carries the node where it happened (null when the cursor was
// empty) and the property or child concerned (empty when none).
class XmlObjectException : public XmlException {
 public:
  XmlObjectException(const std::string& objectCode, std::shared_ptr<const ObjectNode> node,
                     std::u16string name);
  // The object code, without "Object.".
  std::string objectCode() const;
  const std::shared_ptr<const ObjectNode>& node() const { return node_; }
  const std::u16string& name() const { return name_; }

 private:
  std::shared_ptr<const ObjectNode> node_;
  std::u16string name_;
};

// The messages of the plain conversion failures (standard runtime errors).
inline constexpr const char* kConversionFailed = "Conversion failed.";
inline constexpr const char* kInvalidCharacters = "Invalid characters detected.";

}  // namespace center
