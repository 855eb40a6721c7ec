#pragma once

#include <QObject>

#include <memory>

// Whether the network (the TMDb API host) is reachable. Uses QNetworkInformation's reachability
// when a backend loads, else probes the configured TMDb API host by TCP periodically.
// Lives on the main thread; signals are emitted there. Tests force a state.
class NetworkMonitor : public QObject {
    Q_OBJECT
public:
    // Name of the notification posted on the default center on every change (object: bool reachable).
    static constexpr const char *ChangedNotification = "NetworkReachabilityChanged";

    static NetworkMonitor *shared();

    explicit NetworkMonitor(QObject *parent = nullptr);
    ~NetworkMonitor() override;

    // Starts monitoring (idempotent). `probeHost` empty = the configured TMDb API host.
    void start(const QString &probeHost = QString());
    void stop();

    // Current knowledge; true until something says otherwise.
    bool isReachable() const;

    // Test mode: pins the state (emits on change); monitoring results are ignored meanwhile.
    void setForcedReachability(bool reachable);
    void clearForcedReachability();

    // Interval of the TCP probe fallback (default 10 s).
    void setProbeInterval(int ms);
    // Whether start() tries QNetworkInformation first (default true); tests turn it off to
    // exercise the TCP probe.
    void setUseSystemBackend(bool use);

signals:
    void reachable();
    void unreachable();
    void reachabilityChanged(bool reachable);

private:
    void setState(bool reachable, bool fromMonitor);
    struct Private;
    std::unique_ptr<Private> d;
};
