// The product picture in a borderless window in the middle of the screen while the
// program starts: for four seconds, or until the first key or mouse press, which it
// swallows. One class for both programs; they differ in the picture's resource number.
#pragma once

#include <QWidget>

#include "platform/ui/device_context.h"
#include "platform/ui/window.h"

class QEvent;

class CSplashWnd : public QWidget, public platform::MessageWindow {
public:
    ~CSplashWnd() override;

    static void EnableSplashScreen(bool enable);
    // The pictures' bitmap resources; SceneWeaver's is shown unless another is set.
    static constexpr unsigned kIdbSceneWeaver = 260;
    static constexpr unsigned kIdbLensfit = 15;
    // The bitmap resource shown.
    static void SetBitmapResource(unsigned id);
    static void ShowSplash(QWidget* parent);
    // True when the event was a key or mouse press that closed the splash (swallow it).
    static bool PreTranslateStartupMessage(QEvent* event);
    static CSplashWnd* Current();

    bool CreateSplash(QWidget* parent);
    void HideSplash();

protected:
    void paintEvent(QPaintEvent* e) override;
    void OnTimer(unsigned id) override;

private:
    CSplashWnd();
    platform::Bitmap m_bitmap;
};
