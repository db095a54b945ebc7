/*
 * Filters decoded barcode texts: a new one switches the filter off and is then signalled, an empty
 * or repeated one has no effect.
 */
#include "sbarcodefilter.h"

#include <QMutexLocker>

SBarcodeFilterRunnable::SBarcodeFilterRunnable(SBarcodeFilter *filter)
    : filter_(filter)
{}

QVideoFrame SBarcodeFilterRunnable::run(QVideoFrame *input, const QVideoFrameFormat &surfaceFormat,
                                        RunFlags flags)
{
    Q_UNUSED(input)
    Q_UNUSED(surfaceFormat)
    Q_UNUSED(flags)
    return QVideoFrame();
}

SBarcodeFilter::SBarcodeFilter(QObject *parent)
    : AbstractVideoFilter(parent)
{}

SBarcodeFilter::~SBarcodeFilter() = default;

VideoFilterRunnable *SBarcodeFilter::createFilterRunnable()
{
    return new SBarcodeFilterRunnable(this);
}

void SBarcodeFilter::onBarcodeFound(const QString &text)
{
    if (text.isEmpty())
        return;
    bool same = false;
    {
        // Comparing and storing under one lock keeps two threads with the same text from both
        // seeing it as new. The lock ends before the signal, so a directly connected slot may call
        // back in without a deadlock.
        QMutexLocker lock(&mutex_);
        same = (text == lastBarcode_);
        lastBarcode_ = text;
    }
    if (same)
        return;
    setActive(false);
    emit barcodeParsed(text);
}
