/*
 * Wraps a libzip handle that lives from createArchive to closeArchive. Between the two, addFile
 * only registers sources and compression settings, so the added files must stay in place and
 * unchanged until the close reads them. Failures go through fail, which keeps the text for the
 * caller and hands the code back.
 */
#include "utils/zip.h"

#include <QFile>
#include <QFileInfo>

#include <zip.h>

namespace {

QString libzipError(zip_error_t *error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

QString archiveError(zip_t *archive)
{
    return libzipError(zip_get_error(archive));
}

} // namespace

Zip::Zip() = default;

Zip::~Zip()
{
    closeArchive();
}

Zip::ErrorCode Zip::createArchive(const QString &path, bool overwrite)
{
    if (archive_)
        closeArchive();
    errorText_.clear();
    const QFileInfo info(path);
    if (info.exists() && !overwrite)
        return fail(FileExists, path);
    // A folder or other non-regular entry is refused even when overwrite is true.
    if (info.exists() && !info.isFile())
        return fail(OpenFailed, path);

    int code = 0;
    zip_t *archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        // Copied before zip_error_fini, which frees the string that zip_error_strerror returned.
        const QString text = libzipError(&error);
        zip_error_fini(&error);
        return fail(OpenFailed, path + QLatin1String(": ") + text);
    }
    archive_ = archive;
    path_ = path;
    return Ok;
}

Zip::ErrorCode Zip::addFile(const QString &path, CompressionLevel level)
{
    errorText_.clear();
    if (!archive_)
        return fail(NoOpenArchive, path);
    const QFileInfo info(path);
    if (!info.isFile())
        return fail(FileNotFound, path);
    // libzip reads the file when the archive is written; opening it here reports an
    // unreadable file at once.
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly))
        return fail(ReadFailed, path + QLatin1String(": ") + probe.errorString());
    probe.close();

    // Start 0 and length -1 take the whole file.
    zip_source_t *source =
        zip_source_file(archive_, QFile::encodeName(info.absoluteFilePath()).constData(), 0, -1);
    if (!source)
        return fail(ReadFailed, path + QLatin1String(": ") + archiveError(archive_));
    const QByteArray name = info.fileName().toUtf8();
    const zip_int64_t index =
        zip_file_add(archive_, name.constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // zip_file_add takes over the source only on success; after a failure it is still ours to
        // free.
        zip_source_free(source);
        return fail(WriteFailed, path + QLatin1String(": ") + archiveError(archive_));
    }
    // The enum value doubles as libzip's level: Deflate9 passes ZIP_CM_DEFLATE with 9.
    const zip_int32_t method = level == Store ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    if (zip_set_file_compression(archive_, zip_uint64_t(index), method, zip_uint32_t(level)) != 0)
        return fail(WriteFailed, path + QLatin1String(": ") + archiveError(archive_));
    return Ok;
}

Zip::ErrorCode Zip::closeArchive()
{
    if (!archive_)
        return NoOpenArchive;
    zip_t *archive = archive_;
    // Cleared before the close, so either outcome leaves the object closed and the destructor
    // cannot close the handle again.
    archive_ = nullptr;
    errorText_.clear();
    if (zip_close(archive) != 0) {
        // A failed zip_close leaves the handle allocated: its error is read first, then
        // zip_discard frees it.
        const QString text = archiveError(archive);
        zip_discard(archive);
        return fail(WriteFailed, path_ + QLatin1String(": ") + text);
    }
    return Ok;
}

Zip::ErrorCode Zip::fail(ErrorCode code, const QString &text)
{
    errorText_ = text;
    return code;
}
