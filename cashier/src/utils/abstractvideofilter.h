#ifndef ABSTRACTVIDEOFILTER_H
#define ABSTRACTVIDEOFILTER_H

#include <QObject>
#include <QVideoFrame>
#include <QVideoFrameFormat>

// The stage of a video filter that sees each frame; made by the filter, owned by the video
// pipeline that asked for it.
class VideoFilterRunnable
{
public:
    enum RunFlag {
        LastInChain = 0x01,
    };
    Q_DECLARE_FLAGS(RunFlags, RunFlag)

    virtual ~VideoFilterRunnable() = default;
    virtual QVideoFrame run(QVideoFrame *input, const QVideoFrameFormat &surfaceFormat,
                            RunFlags flags) = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(VideoFilterRunnable::RunFlags)

// A filter between a camera and a video output: it can be switched off, and makes the
// runnable that sees the frames.
class AbstractVideoFilter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
public:
    explicit AbstractVideoFilter(QObject *parent = nullptr);
    ~AbstractVideoFilter() override;

    bool isActive() const;
    void setActive(bool active);

    virtual VideoFilterRunnable *createFilterRunnable() = 0;

signals:
    void activeChanged();

private:
    bool active_ = true;
};

#endif // ABSTRACTVIDEOFILTER_H
