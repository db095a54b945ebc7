#ifndef AGENTDATAWIDGET_H
#define AGENTDATAWIDGET_H

#include "data/agentdata.h"

#include <QString>
#include <QVariantMap>
#include <QWidget>

namespace Ui {
class AgentDataWidget;
}
class AgentDataWrapper;

// The tab "Данные агента" of the position dialogs: the agent kind of the item (tag 1222), the
// supplier's INN, name and phones and, for the payment agents, the operator's data and the
// phones the kind asks for. Only the fields the chosen kind uses are enabled; save moves every
// field into the AgentDataWrapper, which checks them and reports the first fault by error().
class AgentDataWidget : public QWidget
{
    Q_OBJECT
public:
    explicit AgentDataWidget(QWidget *parent = nullptr);
    ~AgentDataWidget() override;

    // Selects the row of the flag; a value that is none of the eight kinds selects no row,
    // which counts as no agent.
    void setAgentFlag(quint8 flag);
    void setAgentData(const AgentData &data);
    void setProviderInn(const QString &inn);
    void setProviderData(const ProviderData &data);

    // The wrapper's result map; read after save() returned true.
    QVariantMap toMap() const;

    int agentFlag() const;
    AgentData agentData() const;
    QString providerInn() const;
    ProviderData providerData() const;

    // The agent flag of a row of cbAgentFlag; 0 for any other row.
    static int flagOfRow(int row);

signals:
    void error(const QString &msg);

public slots:
    bool save();
    void onAgentFlagChanged(int row);

private:
    Ui::AgentDataWidget *ui;
    AgentDataWrapper *wrapper_;
};

#endif // AGENTDATAWIDGET_H
