// The floor for the Qt box: the same message in Qt's message box, Qt linked
// in as any Qt program links it, drawn through the same platform theme
// (KDE's, where the desktop is named KDE), and nothing else. Built for each
// Qt major version the Qt box is built for.
#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMessageBox box(QMessageBox::NoIcon, "Success", "U R WINNER", QMessageBox::Ok);
    box.exec();
    return 0;
}
