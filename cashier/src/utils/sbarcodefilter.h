#ifndef SBARCODEFILTER_H
#define SBARCODEFILTER_H

#include "utils/abstractvideofilter.h"

#include <QMutex>
#include <QString>

class SBarcodeFilter;

// The frame stage of the barcode filter. It decodes nothing: frames pass untouched.
class SBarcodeFilterRunnable : public VideoFilterRunnable
{
public:
    explicit SBarcodeFilterRunnable(SBarcodeFilter *filter);

    QVideoFrame run(QVideoFrame *input, const QVideoFrameFormat &surfaceFormat,
                    RunFlags flags) override;

    SBarcodeFilter *filter() const { return filter_; }

private:
    SBarcodeFilter *filter_;
};

// Reports each new barcode text once through barcodeParsed and switches itself off until its
// user makes it active again.
class SBarcodeFilter : public AbstractVideoFilter
{
    Q_OBJECT
public:
    explicit SBarcodeFilter(QObject *parent = nullptr);
    ~SBarcodeFilter() override;

    VideoFilterRunnable *createFilterRunnable() override;

    // A decoded text: an empty one is ignored, one equal to the last is not passed on again.
    // Callable from the video thread.
    void onBarcodeFound(const QString &text);

signals:
    void barcodeParsed(const QString &text);

private:
    QString lastBarcode_;
    QMutex mutex_;
};

#endif // SBARCODEFILTER_H
