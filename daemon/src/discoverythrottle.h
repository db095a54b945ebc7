#ifndef DISCOVERYTHROTTLE_H
#define DISCOVERYTHROTTLE_H

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QString>

// What discovery may cost the main thread, which serves HTTP too, whatever arrives on its port:
// a bounded number of datagrams read in one turn of the event loop (the kernel keeps or drops
// the rest), answers bounded in a second in total and per sender address, and log lines bounded
// in a second: what is not logged one by one is counted and told in one line.
class DiscoveryThrottle
{
public:
    // Datagrams read in one turn of the event loop.
    static constexpr int DATAGRAMS_PER_TURN = 16;
    // Answers sent in one second, in total and to the requests of one sender address.
    static constexpr int ANSWERS_PER_SECOND = 16;
    static constexpr int ANSWERS_PER_SOURCE = 4;
    // The senders counted in one second; a request from one more is not answered in it.
    static constexpr int SOURCES_PER_SECOND = 1024;
    // Lines of single datagrams and answers written in one second.
    static constexpr int LINES_PER_SECOND = 5;
    static constexpr int WINDOW_MS = 1000;

    DiscoveryThrottle();

    // Whether a request from the sender is answered now; an answer is counted when it is.
    bool mayAnswer(const QHostAddress &sender);
    // Whether one more line may be written now; counted when it may.
    bool mayLog();
    // A datagram not logged on its own: a request answered, one left unanswered, or another
    // datagram.
    enum class Unlogged {
        Answered,
        Unanswered,
        Other,
    };
    void countUnlogged(Unlogged what);
    // The one line that tells what was not logged on its own since the last such line; empty
    // when nothing was.
    QString takeSummary();
    bool hasUnlogged() const { return answered_ + unanswered_ + other_ > 0; }

private:
    // Starts a new second once the last has passed.
    void turnWindow();

    QElapsedTimer window_;
    int answers_ = 0;
    int lines_ = 0;
    QHash<QHostAddress, int> answersTo_;
    qint64 answered_ = 0;
    qint64 unanswered_ = 0;
    qint64 other_ = 0;
};

#endif // DISCOVERYTHROTTLE_H
