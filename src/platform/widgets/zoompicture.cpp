/*
 * Puts the picture in a scroll area and sizes it from the slider. Each slider change, viewport
 * resize or new picture recomputes the picture's size as a multiple of the scroll area's full
 * viewport. Event filters on the viewport and on the picture drive the resize and the click
 * signal.
 */
#include "zoompicture.h"

#include "animatedpicture.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

ZoomPicture::ZoomPicture(QWidget *parent)
    : QWidget(parent), m_area(new QScrollArea(this)), m_picture(new AnimatedPicture),
      m_slider(new QSlider(Qt::Horizontal, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_area->setObjectName(QStringLiteral("zoomArea"));
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setAlignment(Qt::AlignCenter);
    // The scroll area keeps the size layoutPicture() sets instead of stretching the picture to the
    // viewport.
    m_area->setWidgetResizable(false);
    m_area->setWidget(m_picture);
    m_area->setFocusPolicy(Qt::NoFocus);
    m_area->viewport()->installEventFilter(this);
    m_picture->setProportional(true);
    m_picture->setCenter(true);
    m_picture->installEventFilter(this);
    layout->addWidget(m_area, 1);

    m_slider->setObjectName(QStringLiteral("zoomSlider"));
    m_slider->setRange(kFitZoom, kLargestZoom);
    m_slider->setSingleStep(10);
    m_slider->setPageStep(50);
    m_slider->setValue(kFitZoom);
    // The window around it keeps the keys (arrows page the pictures).
    m_slider->setFocusPolicy(Qt::NoFocus);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(6, 0, 6, 0);
    row->addWidget(m_slider);
    layout->addLayout(row);
    // Every zoom change lays the picture out again, whether it comes from the slider or from
    // setZoom().
    connect(m_slider, &QSlider::valueChanged, this, [this] { layoutPicture(); });
}

ZoomPicture::~ZoomPicture() = default;

bool ZoomPicture::setData(const QByteArray &data)
{
    const bool ok = m_picture->setData(data);
    layoutPicture();
    return ok;
}

int ZoomPicture::zoom() const
{
    return m_slider->value();
}

void ZoomPicture::setZoom(int percent)
{
    m_slider->setValue(percent);
}

void ZoomPicture::layoutPicture()
{
    // The size the area has without scroll bars; at 100 % the picture takes exactly that.
    const QSize area = m_area->maximumViewportSize();
    // E.g. an 800×600 area at 150 % gives a 1200×900 picture and scroll bars; at 100 % no scroll
    // bars appear, since the size excludes them.
    m_picture->resize(area * zoom() / kFitZoom);
}

bool ZoomPicture::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area->viewport() && event->type() == QEvent::Resize)
        layoutPicture();
    if (watched == m_picture && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        emit clicked();
    // Events go on to their target; the filter only watches them.
    return QWidget::eventFilter(watched, event);
}
