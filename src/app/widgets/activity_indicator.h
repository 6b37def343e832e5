#pragma once

#include <QTimer>
#include <QWidget>

namespace zorvi {

// A spinning arc: the circular indicator for work of unknown length.
class ActivityIndicator final : public QWidget
{
    Q_OBJECT
public:
    explicit ActivityIndicator(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};

} // namespace zorvi
