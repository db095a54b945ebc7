/*
 * Limits UDP discovery by fixed one-second windows. mayAnswer and mayLog first let turnWindow
 * reset the shared counters, then test the limits and count what they grant, so a caller asks just
 * once per answer or line.
 */
#include "discoverythrottle.h"

DiscoveryThrottle::DiscoveryThrottle()
{
    window_.start();
}

void DiscoveryThrottle::turnWindow()
{
    // The window does not slide: with enough senders, 16 answers at 990 ms and 16 more at 1000 ms
    // all pass.
    if (window_.elapsed() < WINDOW_MS)
        return;
    window_.start();
    answers_ = 0;
    lines_ = 0;
    answersTo_.clear();
}

bool DiscoveryThrottle::mayAnswer(const QHostAddress &sender)
{
    turnWindow();
    if (answers_ >= ANSWERS_PER_SECOND)
        return false;
    // Compared by address alone: its port is the sender's to choose.
    const QHostAddress key(sender.toIPv4Address() != 0 ? QHostAddress(sender.toIPv4Address())
                                                       : sender);
    auto it = answersTo_.find(key);
    if (it == answersTo_.end()) {
        // A full table turns away new addresses only; a sender already in it keeps its remaining
        // answers.
        if (answersTo_.size() >= SOURCES_PER_SECOND)
            return false;
        it = answersTo_.insert(key, 0);
    }
    if (it.value() >= ANSWERS_PER_SOURCE)
        return false;
    ++it.value();
    ++answers_;
    return true;
}

bool DiscoveryThrottle::mayLog()
{
    turnWindow();
    if (lines_ >= LINES_PER_SECOND)
        return false;
    ++lines_;
    return true;
}

void DiscoveryThrottle::countUnlogged(Unlogged what)
{
    switch (what) {
    case Unlogged::Answered:
        ++answered_;
        break;
    case Unlogged::Unanswered:
        ++unanswered_;
        break;
    case Unlogged::Other:
        ++other_;
        break;
    }
}

QString DiscoveryThrottle::takeSummary()
{
    if (!hasUnlogged())
        return QString();
    const QString line =
        QStringLiteral("UDP discovery, not logged one by one: %1 requests answered, %2 "
                       "requests not answered, %3 other datagrams")
            .arg(answered_)
            .arg(unanswered_)
            .arg(other_);
    // The tallies outlast the windows, and only this reading clears them.
    answered_ = 0;
    unanswered_ = 0;
    other_ = 0;
    return line;
}
