#include "settings/file_io.hpp"

FileError::FileError(std::filesystem::path file, std::string reason)
    : std::runtime_error(PathToUtf8(file) + ": " + reason), file_(std::move(file)), reason_(std::move(reason)) {}
