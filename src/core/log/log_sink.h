#pragma once

#include "core/log/one_line.h"

#include <QString>
#include <QStringList>

namespace zorvi {

// Diagnostic lines, one message a line, in the order they are written. Each line is made one
// line here, on the way in, so no caller has to remember it for the texts it quotes.
class LogSink
{
public:
    virtual ~LogSink() = default;
    void write(const QString &line) { writeLine(oneLine(line)); }

protected:
    virtual void writeLine(const QString &line) = 0;
};

// Production sink: the debug console (standard error), UTF-8, one line each.
class ConsoleLogSink final : public LogSink
{
protected:
    void writeLine(const QString &line) override;
};

// Keeps every line in memory; used by tests and by tools that report lines themselves.
class MemoryLogSink final : public LogSink
{
public:
    const QStringList &lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

protected:
    void writeLine(const QString &line) override { m_lines.append(line); }

private:
    QStringList m_lines;
};

// Writes nowhere.
class NullLogSink final : public LogSink
{
protected:
    void writeLine(const QString &) override {}
};

} // namespace zorvi
