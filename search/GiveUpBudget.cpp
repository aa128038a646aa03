// The run's budget for the posts its expression gives up on.
#include "search/GiveUpBudget.h"

namespace velmorix {

bool GiveUpBudget::tryPost(RunHost &host)
{
    if (!spent())
        return true;
    if (!m_bTold) {
        m_bTold = true;
        host.Echo2(QStringLiteral("    the expression gave up on ") + QString::number(m_posts) +
                   QStringLiteral(" posts in ") + QString::number(double(m_spentNs) / 1e9, 'f', 1) +
                   QStringLiteral(" s; it is tried on none of the run's further posts, each counted as "
                                  "given up;\r\n"));
    }
    ++m_posts;
    return false;
}

void GiveUpBudget::gaveUp(qint64 ns)
{
    ++m_posts;
    m_spentNs += ns;
}

QString giveUpSummary(qint64 posts)
{
    if (posts == 0)
        return {};
    return QString::number(posts) +
           QStringLiteral(" posts the expression gave up on (counted as no match);\r\n");
}

} // namespace velmorix
