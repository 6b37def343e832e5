#pragma once

#include <QString>
#include <QStringList>

namespace zorvi {

// Diagnostic lines, one message a line, in the order they are written.
class LogSink
{
public:
    virtual ~LogSink() = default;
    virtual void write(const QString &line) = 0;
};

// Production sink: the debug console (standard error), UTF-8, one line each.
class ConsoleLogSink final : public LogSink
{
public:
    void write(const QString &line) override;
};

// Keeps every line in memory; used by tests and by tools that report lines themselves.
class MemoryLogSink final : public LogSink
{
public:
    void write(const QString &line) override { m_lines.append(line); }
    const QStringList &lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    QStringList m_lines;
};

// Writes nowhere.
class NullLogSink final : public LogSink
{
public:
    void write(const QString &) override {}
};

} // namespace zorvi
