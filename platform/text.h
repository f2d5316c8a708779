#pragma once
// Text and path helpers: paths are UTF-8 bytes, text read from files is UTF-8
// or else Latin-1, names written Windows-style (".\name") work here.
#include <string>

namespace platform {

bool isValidUtf8(const std::string& bytes);
// Each byte as the code point of the same value, as UTF-8.
std::string latin1ToUtf8(const std::string& bytes);
// The bytes unchanged when they are valid UTF-8, else read as Latin-1.
std::string decodeText(const std::string& bytes);

// ".\dir\name" becomes "./dir/name"; any other path is returned unchanged.
std::string toLocalPath(const std::string& path);

// The extension of the last path component with its dot (".MID"), "" when none.
std::string fileExtension(const std::string& path);
std::string toUpperAscii(std::string text);
std::string toLowerAscii(std::string text);
bool equalsNoCase(const std::string& a, const std::string& b);
// fileExtension(path) equals ext without regard to ASCII case.
bool hasExtensionNoCase(const std::string& path, const std::string& ext);

// Writes a file so that a failed write never destroys the old one: the data
// goes into a temporary file in the same folder, is synced, and replaces the
// target by rename. A symbolic link at the name is followed to the file it
// names (a file the user chose), or, for the files the program keeps under
// names of its own, replaced by the new file with its target left as it was.
// The temporary name fits the folder's name limit whatever the target's
// length, and the temporaries that killed writes of the same file left are
// removed.
class AtomicFile {
public:
    enum class Links { Follow, Replace };

    explicit AtomicFile(std::string path, Links links = Links::Follow);
    ~AtomicFile();  // removes the temporary file unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool open();
    // Descriptor and name of the temporary file while open; callers may also
    // write through their own stream on tempPath() and close it before commit.
    int fd() const { return fd_; }
    const std::string& tempPath() const { return tempPath_; }
    bool write(const void* data, size_t size);
    bool write(const std::string& data) { return write(data.data(), data.size()); }
    bool commit();
    void discard();

    std::string error;   // why the last failing call failed, with the file
    std::string reason;  // the same reason alone ("No space left on device")

private:
    bool fail(const std::string& what, const std::string& why);

    std::string path_;
    Links links_;
    std::string target_;
    std::string tempPath_;
    int fd_ = -1;
};

// Why the last AtomicFile of the calling thread failed (the system's reason),
// "" when it did not.
const std::string& lastFileError();
void clearLastFileError();
// " (reason)" for lastFileError, "" when there is none.
std::string lastFileErrorNote();

// The whole content in one atomic replacement; on failure *error says why.
bool writeFileAtomic(const std::string& path, const std::string& content,
                     std::string* error = nullptr,
                     AtomicFile::Links links = AtomicFile::Links::Follow);

// The file a symbolic link at path leads to, as far as it can be followed
// (the last link's own text when its target is missing); "" when path is
// not a link.
std::string linkTarget(const std::string& path);

}  // namespace platform
