#ifndef TEXTPRINTERDOCUMENT_H
#define TEXTPRINTERDOCUMENT_H

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "print/documentblock.h"

// A printable document: an ordered list of print blocks in which the building operations merge
// neighbouring text blocks of equal format. Copies share the list until one of them changes it.
//
// File form: the map form as compact JSON under a path P, the lower-case hexadecimal SHA-1 of
// those bytes in P + ".sha1", and the same pair again under P + ".bak". Loading takes the first
// copy whose digest matches.
class TextPrinterDocument
{
public:
    TextPrinterDocument() = default;
    // Copies the blocks and merges neighbouring text blocks of equal format.
    explicit TextPrinterDocument(const DocumentBlocks &blocks);
    TextPrinterDocument(const TextPrinterDocument &other) = default;
    TextPrinterDocument(TextPrinterDocument &&other) noexcept = default;
    TextPrinterDocument &operator=(const TextPrinterDocument &other) = default;
    TextPrinterDocument &operator=(TextPrinterDocument &&other) noexcept = default;
    // Replaces the blocks by the list as it is, unmerged.
    TextPrinterDocument &operator=(const DocumentBlocks &blocks);
    ~TextPrinterDocument() = default;

    void swap(TextPrinterDocument &other) noexcept { blocks_.swap(other.blocks_); }

    bool operator==(const TextPrinterDocument &other) const { return blocks_ == other.blocks_; }
    bool operator!=(const TextPrinterDocument &other) const { return !(*this == other); }

    const DocumentBlocks &blocks() const { return blocks_; }
    // Replaces the blocks by the list as it is, unmerged.
    void setBlocks(const DocumentBlocks &blocks) { blocks_ = blocks; }
    bool isEmpty() const { return blocks_.isEmpty(); }
    int size() const { return static_cast<int>(blocks_.size()); }

    void append(const DocumentBlock &block);
    void prepend(const DocumentBlock &block);
    // Merges every pair of neighbouring blocks that the merge rule allows.
    void normalize();

    QStringList textLines() const;
    int estimatedLength() const;

    void toUpper();
    void toLower();

    QVariantMap toMap() const { return blocks_.toMap(); }
    void parseMap(const QVariantMap &map) { blocks_.parseMap(map); }

    // Writes both copies with their check files, each flushed to disk before its check file is
    // written. True only when every file was written completely.
    bool saveToFile(const QString &path) const;
    // Replaces the blocks by those of the first copy whose check passes. When neither copy
    // passes, the document keeps its blocks and false is returned.
    bool loadFromFile(const QString &path);
    // Removes both copies and their check files; missing files are no error.
    static void removeFiles(const QString &path);

    // The call that flushes a written file to disk (fsync by default, also for nullptr). A
    // test seam: a sync that fails must fail saveToFile. Not thread-safe; set it before use.
    using SyncFunction = int (*)(int fd);
    static void setSyncFunction(SyncFunction sync);

private:
    DocumentBlocks blocks_;
};

#endif // TEXTPRINTERDOCUMENT_H
