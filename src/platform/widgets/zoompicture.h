#pragma once

#include <QWidget>

class AnimatedPicture;
class QScrollArea;
class QSlider;

// A picture with a zoom slider under it. At 100 % the picture fits its area with its
// proportions kept; above that it grows inside a scroll area. A click on the picture is
// reported, so a picture can carry a link.
class ZoomPicture final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ZoomPicture)

public:
    static constexpr int kFitZoom = 100;
    static constexpr int kLargestZoom = 400;

    explicit ZoomPicture(QWidget *parent = nullptr);
    ~ZoomPicture() override;

    bool setData(const QByteArray &data);  // false when the bytes are no readable picture
    AnimatedPicture *picture() const { return m_picture; }
    QSlider *zoomSlider() const { return m_slider; }
    QScrollArea *scrollArea() const { return m_area; }
    int zoom() const;
    void setZoom(int percent);

signals:
    void clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutPicture();

    QScrollArea *m_area;
    AnimatedPicture *m_picture;
    QSlider *m_slider;
};
