// The widget side of windows (toolkit headers; not installed).
#pragma once
#include "mfcinternal.h"

#include <QRegion>
#include <QWidget>

// The widget of a window of no control class: paints through WM_ERASEBKGND
// and WM_PAINT, and tells the window data when the user moves or sizes it.
class MvxWndWidget : public QWidget {
  public:
    MvxWndWidget(HWND hwnd, QWidget* parent);
    HWND hwnd() const { return m_hwnd; }

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

    void showEvent(QShowEvent* e) override;

  public:
    // Drawn once over the shown pixels by the next paint (GetDC's layer).
    void showLayer(const QImage& layer);
    // The part invalidated and not painted since (UpdateWindow paints it).
    void notePending(const QRegion& r);
    void notePendingAll();
    const QRegion& pending() const { return m_pending; }

  private:
    void noteGeometry();
    HWND m_hwnd;
    QImage* m_layer = nullptr;
    QRegion m_pending;
};

// The part of W inside all its parents' rectangles.
QRect mvxPaintableRect(const QWidget* w);

class MvxDialogWidget : public MvxWndWidget {
  public:
    MvxDialogWidget(HWND hwnd, QWidget* parent);
};

// The paint event being handled, for BeginPaint and the paint DCs.
class QPainter;
class QImage;
// The image P paints on when pixels copied onto it stay as they are (the
// raster engine on a 32-bit image at ratio 1, opacity 1, normal blending,
// a whole-pixel shift), else null.
const QImage* mvxExactImageTarget(const QPainter& p);
class MvxPaintScope {
  public:
    MvxPaintScope(QWidget* w, const QPaintEvent* e, QPainter* p);
    ~MvxPaintScope();
    // The event when HWND's widget is painting, else null.
    static const QPaintEvent* current(HWND hwnd);
    static QPainter* painter();

  private:
    QWidget* m_savedWidget;
    const QPaintEvent* m_savedEvent;
    QPainter* m_savedPainter;
};
