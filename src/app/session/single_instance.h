#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace zorvi {

// One shell per user: the first start holds a lock in each folder whose files a shell owns (the web
// profile and the preferences file) and listens on a local socket; a later start asks it over the
// socket to bring its window to the front and leaves. The kernel drops the locks of a process that
// ends in any way, so a shell killed outright blocks no later start; its socket file is replaced.
class SingleInstance final : public QObject
{
    Q_OBJECT
public:
    enum class Claim {
        // This process is the shell; later starts reach it through onActivate.
        first,
        // Another shell runs and was asked to show itself.
        handedOver,
        // Another shell holds the folders and did not answer; see error().
        failed,
    };

    // `ownedFolders` are created when missing; the socket lives in the first of them.
    explicit SingleInstance(QStringList ownedFolders);
    ~SingleInstance() override;

    Claim claim();
    QString error() const { return m_error; }
    QString socketPath() const;
    // Called each time a later start asks for the window.
    void setOnActivate(std::function<void()> onActivate) { m_onActivate = std::move(onActivate); }

    static constexpr const char *kLockFileName = "instance.lock";
    static constexpr const char *kSocketFileName = "instance.socket";

private:
    bool lockAll();
    void unlockAll();
    bool listen();
    bool askRunningShell();
    void answer(QLocalSocket *socket);

    QStringList m_folders;
    std::vector<int> m_lockFiles;
    QLocalServer m_server;
    std::function<void()> m_onActivate;
    QString m_error;
};

} // namespace zorvi
