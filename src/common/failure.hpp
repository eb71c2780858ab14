#pragma once
#include <exception>
#include <string>
#include <utility>

// A failure the program reports in its own words. It derives from std::exception
// alone and keeps its text in a plain string, so that the standard library's own
// exception classes, with their string machinery, stay out of the executable.
class Failure : public std::exception {
 public:
  explicit Failure(std::string what) : what_(std::move(what)) {}
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::string what_;
};
