/*
 * Installs an accessibility factory that gives editable QComboBox widgets with an accessible name
 * their own interface. Assistive tools then hear the name as the name and the current text as the
 * value. Factory returns nullptr for every other object, leaving those objects to Qt's default
 * interfaces. The interface lists the line edit and the popup view as its children and offers one
 * action that opens the popup.
 */
#include "widgets/NamedComboBoxAccessible.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

namespace {
// Name and value kept apart: Qt's own interface on Linux names an editable box by its text.
class TNamedComboBoxAccessible : public QAccessibleWidget {
  public:
    explicit TNamedComboBoxAccessible(QComboBox* box)
        : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            // Only Value is answered here; the name and the other texts come from
            // QAccessibleWidget, which uses the widget's accessible name.
            return Box()->currentText();
        }
        return QAccessibleWidget::text(t);
    }

    // The edit field and the list of earlier entries, as a combo box offers them.
    int childCount() const override { return int(Children().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> children = Children();
        // An index outside the two children gives nullptr.
        return index >= 0 && index < children.size()
                   ? QAccessible::queryAccessibleInterface(children[index])
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Gives -1 both for a null child and for an object that is not one of the two children.
        return child ? int(Children().indexOf(qobject_cast<QWidget*>(child->object()))) : -1;
    }

    QStringList actionNames() const override { return {showMenuAction()}; }
    void doAction(const QString& name) override {
        if (name == showMenuAction()) {
            Box()->showPopup();
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    QComboBox* Box() const { return static_cast<QComboBox*>(widget()); }
    // The edit field comes first at index 0 and the view after it; childCount, child and
    // indexOfChild all use this order.
    QList<QWidget*> Children() const {
        QList<QWidget*> children;
        if (Box()->lineEdit()) {
            children << Box()->lineEdit();
        }
        children << Box()->view();
        return children;
    }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    auto* box = qobject_cast<QComboBox*>(object);
    if (className == QLatin1String("QComboBox") && box && box->isEditable() &&
        !box->accessibleName().isEmpty()) {
        return new TNamedComboBoxAccessible(box);
    }
    return nullptr;
}
}  // namespace

void InstallNamedComboBoxAccessibility() {
    // The static initializer runs once, so repeated calls never install the factory a second time.
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}
