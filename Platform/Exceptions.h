// Exception kinds raised by the platform layer. Each kind carries the name
// that the programs print in their top-level report ("Kind: message").
#pragma once

#include <stdexcept>
#include <string>

namespace Platform {

class Exception : public std::runtime_error {
public:
    Exception(std::string kind, const std::string& message) : std::runtime_error(message), kind_(std::move(kind)) {}
    const std::string& KindName() const { return kind_; }
    std::string Message() const { return what(); }

private:
    std::string kind_;
};

// A file that exists (or not) but cannot be opened.
class EFOpenError : public Exception {
public:
    explicit EFOpenError(const std::string& message) : Exception("EFOpenError", message) {}
};

// A file that another of our processes holds (its lock is taken; on
// Windows: any program whose share mode refuses the open), so it cannot be
// opened the way asked for now.
class EFileInUse : public EFOpenError {
public:
    explicit EFileInUse(const std::string& message) : EFOpenError(message) {}
};

// A file that cannot be created.
class EFCreateError : public Exception {
public:
    explicit EFCreateError(const std::string& message) : Exception("EFCreateError", message) {}
};

// A read that delivered fewer bytes than the caller required.
class EReadError : public Exception {
public:
    explicit EReadError(const std::string& message = "Stream read error") : Exception("EReadError", message) {}
};

// A read that the system refused (an I/O error, a file that went away), as
// against one that found the end. The same kind for the report line; code
// that takes a short read as "not there" lets this one pass, so that no
// error is ever mistaken for the end of a file.
class EReadFailed : public EReadError {
public:
    explicit EReadFailed(const std::string& message) : EReadError(message) {}
};

// A write that stored fewer bytes than the caller handed over.
class EWriteError : public Exception {
public:
    explicit EWriteError(const std::string& message = "Stream write error") : Exception("EWriteError", message) {}
};

// Any other stream failure (seek, truncate, flush).
class EStreamError : public Exception {
public:
    explicit EStreamError(const std::string& message) : Exception("EStreamError", message) {}
};

// A file that is not the one a save planned against any more.
class EFileChanged : public EStreamError {
public:
    explicit EFileChanged(const std::string& message = "The file changed since it was read.") : EStreamError(message) {}
};

// Builds the message of an open/create failure: the verb, the absolute path in
// double quotes, then the system's text for error_code.
std::string FileErrorMessage(const char* verb, const std::string& path, int error_code);

// The system's error text for an error code, as one line without a closing
// period: for an errno value on Linux ("No such file or directory"), for a
// GetLastError value on Windows ("The system cannot find the file
// specified").
std::string SystemErrorText(int error_code);

// The report line of an exception that reached the top of a program.
std::string ExceptionReportLine(const std::exception& e);

}  // namespace Platform
