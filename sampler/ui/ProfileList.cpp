/*
 * Fills the profile list from the value names under a registry key and tests it before a transfer;
 * the placeholder item stands for an empty key, so callers check NoPresetsStored before treating
 * the current text as a profile name.
 */
#include "sampler/ui/ProfileList.h"

#include "platform/messages/MessageService.h"
#include "platform/registry/Registry.h"
#include "sampler/ProfileChoice.h"
#include "sampler/SamplerDrivers.h"
#include "sampler/ui/ProfileManagerDialog.h"

#include <QComboBox>
#include <QSignalBlocker>

#include <algorithm>

const QString NoPresetsStoredText = QStringLiteral("No Presets Stored");

void SelectProfileIndex(QComboBox& List, int Index)
{
    const QSignalBlocker Quiet(&List);
    List.setCurrentIndex(Index >= 0 && Index < List.count() ? Index : 0);
}

void FillProfileList(QComboBox& List, const QString& Key)
{
    // Taken before clearing, since clear() resets the index; -1 from an empty list becomes 0.
    const int Remembered = std::max(0, List.currentIndex());
    QStringList Names;
    plat::TRegistry Registry(plat::HKEY_LOCAL_MACHINE);
    if (Registry.OpenKey(Key, true))
        Names = Registry.GetValueNames();

    const QSignalBlocker Quiet(&List);
    List.clear();
    if (Names.isEmpty()) {
        List.addItem(NoPresetsStoredText);
        List.setCurrentIndex(0);
        return;
    }
    List.addItems(Names);
    SelectProfileIndex(List, Remembered);
}

bool NoPresetsStored(const QComboBox& List)
{
    return List.count() == 1 && List.itemText(0) == NoPresetsStoredText;
}

bool TransferProfileCheck(const QComboBox& List)
{
    QString Refusal;
    // The first failing test wins: an empty list is reported before a missing driver, and the SCSI
    // binding is asked about only for sampler types other than 0.
    if (List.count() == 0 || NoPresetsStored(List))
        Refusal = QStringLiteral("No presets found - use the preset manager to add a preset.");
    else if (CurrentDriver == nullptr)
        Refusal = PresetReadErrorText;
    else if (CurrentProfile.SamplerType != 0
             && (GeneralProfileManagerForm == nullptr || !GeneralProfileManagerForm->AspiBound()))
        Refusal = QStringLiteral("Cannot initialise SCSI interface!");
    if (Refusal.isEmpty())
        return true;
    plat::ShowMessageBox(Refusal, QStringLiteral("Error"), plat::mtError, plat::mbOK);
    return false;
}
