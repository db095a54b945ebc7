/*
 * Edits the agent and supplier data of an item in a form backed by an AgentDataWrapper. The
 * setters write to the wrapper and the form, while the getters and toMap() read the wrapper alone.
 * Typed text reaches the wrapper only in save(), so save() has to run before the values are read
 * back. The agent kind is the exception: a change of row writes it at once and also decides which
 * groups of fields are enabled.
 */
#include "widgets/agentdatawidget.h"

#include "ui_agentdatawidget.h"
#include "utils/innvalidator.h"
#include "wrappers/agentdatawrapper.h"

namespace {

// The flag of each row of cbAgentFlag.
constexpr int ROW_FLAGS[] = {0, 1, 2, 4, 8, 16, 32, 64};
constexpr int ROW_COUNT = int(sizeof(ROW_FLAGS) / sizeof(ROW_FLAGS[0]));

// The phones of a list share one field, separated by commas; save() hands that line to the wrapper
// unsplit.
QString joinPhones(const QStringList &phones)
{
    return phones.join(QLatin1Char(','));
}

} // namespace

AgentDataWidget::AgentDataWidget(QWidget *parent)
    : QWidget(parent),
      ui(new Ui::AgentDataWidget),
      wrapper_(new AgentDataWrapper(this))
{
    ui->setupUi(this);
    connect(ui->cbAgentFlag, &QComboBox::currentIndexChanged, this,
            &AgentDataWidget::onAgentFlagChanged);
    connect(wrapper_, &AgentDataWrapper::error, this, &AgentDataWidget::error);
    ui->leProviderInn->setValidator(new InnValidator(ui->leProviderInn));
    ui->leOperatorInn->setValidator(new InnValidator(ui->leOperatorInn));
    // A row chosen inside setupUi() came before the connection and called no slot, so the state of
    // row 0 is set by hand: flag 0, every group disabled.
    onAgentFlagChanged(0);
}

AgentDataWidget::~AgentDataWidget()
{
    delete ui;
}

int AgentDataWidget::flagOfRow(int row)
{
    // Row 3 gives 4 and row 7 gives 64; -1, which a combo box reports when nothing is selected,
    // gives 0.
    return row >= 0 && row < ROW_COUNT ? ROW_FLAGS[row] : 0;
}

void AgentDataWidget::setAgentFlag(quint8 flag)
{
    // Not the final value: onAgentFlagChanged() sets the flag again from the row. A flag of 3
    // matches no row, so the row becomes -1 and the wrapper ends with 0.
    wrapper_->setAgentFlag(int(flag));
    int row = -1;
    for (int i = 0; i < ROW_COUNT; ++i) {
        if (ROW_FLAGS[i] == flag)
            row = i;
    }
    // A combo box emits no change signal when it is given the index it already has, so the slot is
    // called directly then; otherwise the wrapper and the enabled fields would not follow.
    if (ui->cbAgentFlag->currentIndex() == row)
        onAgentFlagChanged(row);
    else
        ui->cbAgentFlag->setCurrentIndex(row);
}

void AgentDataWidget::setAgentData(const AgentData &data)
{
    wrapper_->setAgentData(data);
    ui->leAgentPhones->setText(joinPhones(data.agentPhones()));
    ui->leOperation->setText(data.bankOperation());
    ui->leOperatorAddress->setText(data.operatorAddress());
    ui->leOperatorInn->setText(data.operatorInn());
    ui->leOperatorName->setText(data.operatorName());
    ui->leOperatorPhones->setText(joinPhones(data.operatorPhones()));
    ui->lePaysOperatorPhones->setText(joinPhones(data.paysOperatorPhones()));
}

void AgentDataWidget::setProviderInn(const QString &inn)
{
    wrapper_->setProviderInn(inn);
    ui->leProviderInn->setText(inn);
}

void AgentDataWidget::setProviderData(const ProviderData &data)
{
    wrapper_->setProviderData(data);
    ui->leProviderName->setText(data.name());
    ui->leProviderPhones->setText(joinPhones(data.phones()));
}

QVariantMap AgentDataWidget::toMap() const
{
    return wrapper_->toMap();
}

int AgentDataWidget::agentFlag() const
{
    return int(wrapper_->agentFlag());
}

AgentData AgentDataWidget::agentData() const
{
    return wrapper_->agentData();
}

QString AgentDataWidget::providerInn() const
{
    return wrapper_->providerInn();
}

ProviderData AgentDataWidget::providerData() const
{
    return wrapper_->providerData();
}

bool AgentDataWidget::save()
{
    // Disabled fields are copied too, so text left from an earlier kind still reaches the wrapper.
    wrapper_->setAgentFlag(flagOfRow(ui->cbAgentFlag->currentIndex()));
    wrapper_->setAgentPhones(ui->leAgentPhones->text());
    wrapper_->setBankOperation(ui->leOperation->text());
    wrapper_->setOperatorAddress(ui->leOperatorAddress->text());
    wrapper_->setOperatorInn(ui->leOperatorInn->text());
    wrapper_->setOperatorName(ui->leOperatorName->text());
    wrapper_->setOperatorPhones(ui->leOperatorPhones->text());
    wrapper_->setPayOperatorPhones(ui->lePaysOperatorPhones->text());
    wrapper_->setProviderInn(ui->leProviderInn->text());
    wrapper_->setProviderPhones(ui->leProviderPhones->text());
    wrapper_->setProviderName(ui->leProviderName->text());
    return wrapper_->save();
}

void AgentDataWidget::onAgentFlagChanged(int row)
{
    const int flag = flagOfRow(row);
    wrapper_->setAgentFlag(flag);
    const bool supplier = flag != 0;
    const bool bank = flag == 1 || flag == 2;
    const bool payAgent = flag == 4 || flag == 8;
    // Flag 1 enables the supplier, bank and agent phone groups; flag 4 enables the supplier, agent
    // phone and pay operator phone groups; 16, 32 and 64 enable the supplier group alone.
    // Disabling a field keeps its text.
    const QList<QPair<QList<QWidget *>, bool>> groups = {
        {{ui->lProviderInn, ui->leProviderInn, ui->lProviderName, ui->leProviderName,
          ui->lProviderPhones, ui->leProviderPhones},
         supplier},
        {{ui->lOperatorName, ui->leOperatorName, ui->lOperatorAddress, ui->leOperatorAddress,
          ui->lOperatorInn, ui->leOperatorInn, ui->lOperationName, ui->leOperation,
          ui->lOperatorPhones, ui->leOperatorPhones},
         bank},
        {{ui->lAgentPhones, ui->leAgentPhones}, bank || payAgent},
        {{ui->lPayOperatorPhones, ui->lePaysOperatorPhones}, payAgent},
    };
    for (const auto &group : groups) {
        for (QWidget *w : group.first)
            w->setEnabled(group.second);
    }
}
