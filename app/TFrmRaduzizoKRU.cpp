#include "app/TFrmRaduzizoKRU.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPalette>
#include <QWindow>
#include <initializer_list>
#include <utility>

#include "app/ErrorBox.h"
#include "app/GroupBoxStyle.h"
#include "engine/StateTable.h"
#include "ui_VudavoziderKRU.h"

namespace app {

namespace {

// The designed place and outer size of the window.
constexpr QRect kDesigned(199, 212, 521, 306);

}  // namespace

TFrmRaduzizoKRU::TFrmRaduzizoKRU(engine::EngineSettings settings)
    : ui_(std::make_unique<Ui::TFrmRaduzizoKRU>()),
      services_(*this),
      engine_(*this, services_, std::move(settings)) {
  ui_->setupUi(this);
  // Without a window manager there is no frame: the inside is the whole form.
  setGeometry(kDesigned);
  winId();
  windowHandle()->installEventFilter(this);

  // The designed label sizes are those of the bitmap font "MS Sans Serif", which its substitute draws
  // a few pixels wider; as in the designer, a label is as wide as its text.
  for (QLabel* label : {ui_->LBLUF, ui_->LBLIP}) {
    label->resize(label->size().expandedTo(label->sizeHint()));
  }

  // The style is the form's, parented to it; the group boxes use it without owning it.
  auto* groupBoxStyle = new GroupBoxStyle;
  groupBoxStyle->setParent(this);
  for (QWidget* group : std::initializer_list<QWidget*>{ui_->GroupBox1, ui_->RadioGroup1, ui_->GBEstadual}) {
    group->setStyle(groupBoxStyle);
  }

  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::Button));
  setPalette(colours);

  ui_->RadioGroup1Items->setId(ui_->RadioGroup1Local, static_cast<int>(engine::InstallationType::Local));
  ui_->RadioGroup1Items->setId(ui_->RadioGroup1Estadual,
                               static_cast<int>(engine::InstallationType::Estadual));

  for (const std::string_view entry : engine::kStateEntries) {
    ui_->ComboUF->addItem(QString::fromLatin1(entry.data(), static_cast<qsizetype>(entry.size())));
  }
  // Adding to an empty list selects the first entry; the state starts unchosen and the field empty.
  ui_->ComboUF->setCurrentIndex(-1);

  // Toggling on happens only when the chosen item changes, never for the item already chosen.
  connect(ui_->RadioGroup1Items, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked) {
      runHandler([this] { RadioGroup1Click(); });
    }
  });
  // The buttons are auto-default in the form file, so that Enter on a focused button presses it as on
  // every Windows form; outside a dialog a Qt button takes only Space.
  connect(ui_->Button1, &QPushButton::clicked, this, [this] { runHandler([this] { Button1Click(); }); });
  connect(ui_->Button2, &QPushButton::clicked, this, [this] { runHandler([this] { Button2Click(); }); });
}

TFrmRaduzizoKRU::~TFrmRaduzizoKRU() = default;

bool TFrmRaduzizoKRU::eventFilter(QObject* watched, QEvent* event) {
  // A manager maps the window inside its frame; by the first exposure the frame is known.
  if (watched == windowHandle() && event->type() == QEvent::Expose) {
    fitFrameToDesign();
  }
  return QWidget::eventFilter(watched, event);
}

void TFrmRaduzizoKRU::fitFrameToDesign() {
  if (frameFitted_) {
    return;
  }
  const QMargins frame = windowHandle()->frameMargins();
  if (frame.isNull()) {
    return;
  }
  frameFitted_ = true;
  resize(kDesigned.width() - frame.left() - frame.right(), kDesigned.height() - frame.top() - frame.bottom());
  move(kDesigned.topLeft());
}

engine::InstallationType TFrmRaduzizoKRU::installationType() const {
  // The buttons carry the types as their ids; none checked is -1.
  return static_cast<engine::InstallationType>(ui_->RadioGroup1Items->checkedId());
}

int TFrmRaduzizoKRU::stateIndex() const {
  return ui_->ComboUF->currentIndex();
}

std::string TFrmRaduzizoKRU::stateText() const {
  return ui_->ComboUF->currentText().toStdString();
}

std::string TFrmRaduzizoKRU::serverAddress() const {
  return ui_->EdtServidor->text().toStdString();
}

void TFrmRaduzizoKRU::RadioGroup1Click() {
  // Hiding keeps what the operator typed or chose; showing brings it back unchanged.
  const bool stateLevel = installationType() != engine::InstallationType::Local;
  for (QWidget* control : std::initializer_list<QWidget*>{ui_->GBEstadual, ui_->LBLUF, ui_->ComboUF,
                                                          ui_->LBLIP, ui_->EdtServidor}) {
    control->setVisible(stateLevel);
  }
}

void TFrmRaduzizoKRU::Button1Click() {
  services_.runUpdate([this] { engine_.Run(); });
}

void TFrmRaduzizoKRU::Button2Click() {
  close();
}

}  // namespace app
