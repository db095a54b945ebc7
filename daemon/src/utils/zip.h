#ifndef ZIP_H
#define ZIP_H

#include <QString>

struct zip;

// The ZIP archive writer: create an archive, add files, close it. The archive is written when
// it is closed (by closeArchive or by the destructor), first into a temporary file beside it
// that then takes the archive's name, so a reader never sees half an archive. An archive
// closed with no entry leaves no file behind.
class Zip
{
public:
    enum ErrorCode {
        Ok,
        NoOpenArchive,
        FileExists,
        OpenFailed,
        FileNotFound,
        ReadFailed,
        WriteFailed,
    };

    // Deflate levels; Store keeps the bytes as they are.
    enum CompressionLevel {
        Store = 0,
        Deflate1 = 1,
        Deflate2,
        Deflate3,
        Deflate4,
        Deflate5,
        Deflate6,
        Deflate7,
        Deflate8,
        Deflate9,
    };

    Zip();
    ~Zip();
    Zip(const Zip &) = delete;
    Zip &operator=(const Zip &) = delete;

    // Starts a new archive at path; an existing file of that name is replaced when overwrite
    // is true and refused with FileExists otherwise. An archive still open is closed first.
    ErrorCode createArchive(const QString &path, bool overwrite = true);
    // Adds the file at path as one entry named by the file's name alone, with no folder
    // part. A second file of the same name replaces the first entry.
    ErrorCode addFile(const QString &path, CompressionLevel level = Deflate9);
    // Writes the archive and closes it.
    ErrorCode closeArchive();

    bool isOpen() const { return archive_ != nullptr; }
    // The text of the last failure, empty after a success.
    QString errorText() const { return errorText_; }

private:
    ErrorCode fail(ErrorCode code, const QString &text);

    struct zip *archive_ = nullptr;
    QString path_;
    QString errorText_;
};

#endif // ZIP_H
