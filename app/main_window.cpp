#include "main_window.h"

#include <QApplication>

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QApplication::applicationName() + "V1.3.0");
}
