<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AppDelegate</name>
    <message>
        <source>the running Halvane did not answer; starting another one.</source>
        <translation>das laufende Halvane hat nicht geantwortet; ein weiteres wird gestartet.</translation>
    </message>
</context>
<context>
    <name>AppUpdater</name>
    <message>
        <source>The update check was cancelled.</source>
        <translation>Die Suche nach Updates wurde abgebrochen.</translation>
    </message>
    <message>
        <source>The update check timed out.</source>
        <translation>Zeitüberschreitung bei der Suche nach Updates.</translation>
    </message>
    <message>
        <source>The update feed is larger than 1 MiB.</source>
        <translation>Der Update-Feed ist größer als 1&#xa0;MiB.</translation>
    </message>
    <message>
        <source>Couldn’t create the folder %1.</source>
        <translation>Der Ordner %1 konnte nicht angelegt werden.</translation>
    </message>
    <message>
        <source>The download was cancelled.</source>
        <translation>Der Download wurde abgebrochen.</translation>
    </message>
    <message>
        <source>The download timed out.</source>
        <translation>Zeitüberschreitung beim Download.</translation>
    </message>
    <message>
        <source>The downloaded image is too large.</source>
        <translation>Das heruntergeladene Abbild ist zu groß.</translation>
    </message>
    <message>
        <source>The download ended early.</source>
        <translation>Der Download wurde vorzeitig beendet.</translation>
    </message>
</context>
<context>
    <name>DragTexts</name>
    <message>
        <source>Ungroup</source>
        <translation>Aus Gruppe lösen</translation>
    </message>
    <message>
        <source>Release to Ungroup</source>
        <translation>Loslassen, um aus der Gruppe zu lösen</translation>
    </message>
    <message>
        <source>Drop Here to Ungroup</source>
        <translation>Hier ablegen, um aus der Gruppe zu lösen</translation>
    </message>
</context>
<context>
    <name>GroupRowTexts</name>
    <message>
        <source>TV Audio</source>
        <translation>TV-Ton</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Pausiert</translation>
    </message>
    <message>
        <source>Playing</source>
        <translation>Wiedergabe läuft</translation>
    </message>
    <message>
        <source>Not Playing</source>
        <translation>Keine Wiedergabe</translation>
    </message>
    <message numerus="yes">
        <source>%n room(s)</source>
        <translation>
            <numerusform>%n Raum</numerusform>
            <numerusform>%n Räume</numerusform>
        </translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausieren</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Abspielen</translation>
    </message>
    <message>
        <source>Pause %1</source>
        <translation>%1 pausieren</translation>
    </message>
    <message>
        <source>Play %1</source>
        <translation>%1 abspielen</translation>
    </message>
    <message>
        <source>Next Track</source>
        <translation>Nächster Titel</translation>
    </message>
    <message>
        <source>Speech</source>
        <extracomment>The short title of the Speech Enhancement pill</extracomment>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>Speech Enhancement: On — Click to turn off</source>
        <translation>Sprachverbesserung: Ein – Zum Ausschalten klicken</translation>
    </message>
    <message>
        <source>Speech Enhancement: Off — Boost TV dialogue clarity</source>
        <translation>Sprachverbesserung: Aus – Dialoge im Fernsehton verständlicher machen</translation>
    </message>
    <message>
        <source>Speech Enhancement</source>
        <translation>Sprachverbesserung</translation>
    </message>
    <message>
        <source>Night</source>
        <extracomment>The short title of the Night Sound pill</extracomment>
        <translation>Nacht</translation>
    </message>
    <message>
        <source>Night Sound: On — Click to turn off</source>
        <translation>Nachtmodus: Ein – Zum Ausschalten klicken</translation>
    </message>
    <message>
        <source>Night Sound: Off — Reduce loud sounds and boost quiet audio</source>
        <translation>Nachtmodus: Aus – Laute Passagen dämpfen und leise anheben</translation>
    </message>
    <message>
        <source>Night Sound</source>
        <translation>Nachtmodus</translation>
    </message>
    <message>
        <source>Drag onto another room to move it, or to the bottom of the menu to ungroup</source>
        <translation>Auf einen anderen Raum ziehen, um ihn zu verschieben, oder ans Ende des Menüs, um ihn aus der Gruppe zu lösen</translation>
    </message>
    <message>
        <source>Drag onto another room to group</source>
        <translation>Auf einen anderen Raum ziehen, um beide zu gruppieren</translation>
    </message>
    <message>
        <source>with Sub</source>
        <translation>mit Sub</translation>
    </message>
    <message>
        <source>Group With</source>
        <translation>Gruppieren mit</translation>
    </message>
    <message>
        <source>Ungroup %1</source>
        <translation>%1 aus Gruppe lösen</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>Stummschaltung aufheben</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Stummschalten</translation>
    </message>
    <message>
        <source>Disable Speech Enhancement</source>
        <translation>Sprachverbesserung ausschalten</translation>
    </message>
    <message>
        <source>Enable Speech Enhancement</source>
        <translation>Sprachverbesserung einschalten</translation>
    </message>
    <message>
        <source>Disable Night Sound</source>
        <translation>Nachtmodus ausschalten</translation>
    </message>
    <message>
        <source>Enable Night Sound</source>
        <translation>Nachtmodus einschalten</translation>
    </message>
    <message>
        <source>Not responding</source>
        <translation>Reagiert nicht</translation>
    </message>
</context>
<context>
    <name>MprisState</name>
    <message>
        <source>TV Audio</source>
        <translation>TV-Ton</translation>
    </message>
</context>
<context>
    <name>PanelTexts</name>
    <message>
        <source>Release to ungroup</source>
        <translation>Loslassen: aus der Gruppe lösen</translation>
    </message>
    <message>
        <source>Group with %1</source>
        <translation>Mit %1 gruppieren</translation>
    </message>
    <message>
        <source>Drop on a room, or below to ungroup</source>
        <translation>Auf Raum ziehen oder unten lösen</translation>
    </message>
    <message>
        <source>Drop on a room to group</source>
        <translation>Zum Gruppieren auf Raum ziehen</translation>
    </message>
    <message>
        <source>Searching…</source>
        <translation>Suche läuft…</translation>
    </message>
    <message numerus="yes">
        <source>%n group(s) playing</source>
        <translation>
            <numerusform>%n Gruppe spielt</numerusform>
            <numerusform>%n Gruppen spielen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n room(s)</source>
        <translation>
            <numerusform>%n Raum</numerusform>
            <numerusform>%n Räume</numerusform>
        </translation>
    </message>
    <message>
        <source>Couldn’t Reach Sonos</source>
        <translation>Sonos nicht erreichbar</translation>
    </message>
    <message>
        <source>No Sonos Speakers Found</source>
        <translation>Keine Sonos-Lautsprecher gefunden</translation>
    </message>
    <message>
        <source>Make sure this computer is on the same network as your speakers.</source>
        <translation>Dieser Computer muss im selben Netzwerk sein wie die Lautsprecher.</translation>
    </message>
    <message>
        <source>Looking for Sonos speakers…</source>
        <translation>Sonos-Lautsprecher werden gesucht…</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Quit Halvane</source>
        <translation>Halvane beenden</translation>
    </message>
    <message>
        <source>Ctrl+%1</source>
        <translation>Strg+%1</translation>
    </message>
    <message>
        <source>Other Rooms</source>
        <translation>Weitere Räume</translation>
    </message>
    <message>
        <source>UPnP Is Turned Off</source>
        <translation>UPnP ist ausgeschaltet</translation>
    </message>
    <message>
        <source>The speakers refuse control because UPnP is turned off on them. You can turn it on in the Sonos app’s settings.</source>
        <translation>Die Lautsprecher lassen sich nicht steuern, weil UPnP auf ihnen ausgeschaltet ist. Es lässt sich in den Einstellungen der Sonos-App einschalten.</translation>
    </message>
    <message>
        <source>Refreshing…</source>
        <translation>Wird aktualisiert…</translation>
    </message>
    <message>
        <source>Finding speakers…</source>
        <translation>Lautsprecher werden gesucht…</translation>
    </message>
    <message>
        <source>Just now</source>
        <translation>Gerade eben</translation>
    </message>
    <message numerus="yes">
        <source>%nm ago</source>
        <extracomment>Minutes since the last refresh, abbreviated</extracomment>
        <translation>
            <numerusform>vor %n&#xa0;Min.</numerusform>
            <numerusform>vor %n&#xa0;Min.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%ns ago</source>
        <extracomment>Seconds since the last refresh, abbreviated</extracomment>
        <translation>
            <numerusform>vor %n&#xa0;s</numerusform>
            <numerusform>vor %n&#xa0;s</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SonosClientError</name>
    <message>
        <source>Sonos speaker returned HTTP %1.</source>
        <translation>Der Sonos-Lautsprecher hat mit HTTP %1 geantwortet.</translation>
    </message>
    <message>
        <source>No Sonos speakers found on your local network.</source>
        <translation>Im lokalen Netzwerk wurden keine Sonos-Lautsprecher gefunden.</translation>
    </message>
    <message>
        <source>Invalid Sonos speaker address.</source>
        <translation>Ungültige Adresse eines Sonos-Lautsprechers.</translation>
    </message>
    <message>
        <source>Unexpected response from Sonos speaker.</source>
        <translation>Unerwartete Antwort eines Sonos-Lautsprechers.</translation>
    </message>
    <message>
        <source>The Sonos speakers refuse control from this computer because UPnP is turned off on them. You can turn UPnP on in the Sonos app&apos;s settings.</source>
        <translation>Die Sonos-Lautsprecher lassen sich von diesem Computer nicht steuern, weil UPnP auf ihnen ausgeschaltet ist. UPnP lässt sich in den Einstellungen der Sonos-App wieder einschalten.</translation>
    </message>
</context>
<context>
    <name>SonosGroup</name>
    <message>
        <source>Group</source>
        <translation>Gruppe</translation>
    </message>
</context>
<context>
    <name>SonosStore</name>
    <message>
        <source>Group</source>
        <translation>Gruppe</translation>
    </message>
</context>
<context>
    <name>TVAudioToggleButton</name>
    <message>
        <source>On</source>
        <translation>Ein</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
</context>
<context>
    <name>TrayIcon</name>
    <message>
        <source>Halvane — no music playing</source>
        <translation>Halvane — keine Musik läuft</translation>
    </message>
    <message>
        <source>there is no system tray on this desktop yet; waiting for one to appear. The panel opens from Halvane&apos;s icon there.</source>
        <translation>diese Arbeitsumgebung hat noch keine Systemleiste; Halvane wartet, bis eine erscheint. Das Bedienfeld öffnet sich dann über das Halvane-Symbol darin.</translation>
    </message>
    <message>
        <source>a system tray appeared; the icon is in it now.</source>
        <translation>eine Systemleiste ist erschienen; das Symbol ist jetzt darin.</translation>
    </message>
</context>
<context>
    <name>TrayMenu</name>
    <message>
        <source>Open Halvane</source>
        <translation>Halvane öffnen</translation>
    </message>
    <message>
        <source>Start at Login</source>
        <translation>Beim Anmelden starten</translation>
    </message>
    <message>
        <source>Quit Halvane</source>
        <translation>Halvane beenden</translation>
    </message>
    <message>
        <source>Add to Applications Menu</source>
        <translation>Zum Anwendungsmenü hinzufügen</translation>
    </message>
</context>
<context>
    <name>UpdateRowTexts</name>
    <message>
        <source>Check for Updates…</source>
        <translation>Nach Updates suchen…</translation>
    </message>
    <message>
        <source>Check GitHub Releases for a newer version of Halvane</source>
        <translation>Auf GitHub Releases nach einer neueren Version von Halvane suchen</translation>
    </message>
    <message>
        <source>Checking for Updates…</source>
        <translation>Suche nach Updates…</translation>
    </message>
    <message>
        <source>Checking GitHub Releases…</source>
        <translation>GitHub Releases wird durchsucht…</translation>
    </message>
    <message>
        <source>Up to Date</source>
        <translation>Auf dem neuesten Stand</translation>
    </message>
    <message>
        <source>Halvane %1 is the latest version</source>
        <translation>Halvane %1 ist die neueste Version</translation>
    </message>
    <message>
        <source>Update to v%1</source>
        <translation>Auf v%1 aktualisieren</translation>
    </message>
    <message>
        <source>Download, verify, and install Halvane v%1</source>
        <translation>Halvane v%1 herunterladen, prüfen und installieren</translation>
    </message>
    <message>
        <source>Downloading v%1…</source>
        <translation>v%1 wird geladen…</translation>
    </message>
    <message>
        <source>%1%</source>
        <translation>%1&#xa0;%</translation>
    </message>
    <message>
        <source>Downloading Halvane v%1…</source>
        <translation>Halvane v%1 wird heruntergeladen…</translation>
    </message>
    <message>
        <source>Installing Update…</source>
        <translation>Update wird installiert…</translation>
    </message>
    <message>
        <source>Installing update and relaunching Halvane…</source>
        <translation>Update wird installiert und Halvane neu gestartet…</translation>
    </message>
    <message>
        <source>Update Check Failed</source>
        <translation>Update-Fehler</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Installieren</translation>
    </message>
    <message>
        <source>v%1 available</source>
        <translation>v%1 verfügbar</translation>
    </message>
    <message>
        <source>Open the release page of Halvane v%1</source>
        <translation>Die Seite von Halvane v%1 auf GitHub öffnen</translation>
    </message>
</context>
<context>
    <name>UpdaterError</name>
    <message>
        <source>GitHub returned HTTP %1.</source>
        <translation>GitHub hat mit HTTP %1 geantwortet.</translation>
    </message>
    <message>
        <source>Downloaded update failed SHA-256 verification.</source>
        <translation>Das heruntergeladene Update hat die SHA-256-Prüfung nicht bestanden.</translation>
    </message>
    <message>
        <source>Couldn’t mount downloaded disk image.</source>
        <translation>Das heruntergeladene Abbild konnte nicht eingehängt werden.</translation>
    </message>
    <message>
        <source>Halvane.app was not found in the disk image.</source>
        <translation>Halvane.app wurde im Abbild nicht gefunden.</translation>
    </message>
    <message>
        <source>Downloaded app has an unexpected bundle ID.</source>
        <translation>Die heruntergeladene App hat eine unerwartete Bundle-ID.</translation>
    </message>
    <message>
        <source>Downloaded app signature check failed.</source>
        <translation>Die Signaturprüfung der heruntergeladenen App ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Couldn’t stage the downloaded app.</source>
        <translation>Die heruntergeladene App konnte nicht bereitgelegt werden.</translation>
    </message>
    <message>
        <source>Update feed %1 refused: plain HTTP is allowed only for a loopback address.</source>
        <translation>Update-Feed %1 abgelehnt: unverschlüsseltes HTTP ist nur für eine Loopback-Adresse erlaubt.</translation>
    </message>
    <message>
        <source>Update feed address “%1” is not a valid https:// host.</source>
        <translation>Die Update-Feed-Adresse „%1“ ist kein gültiger https://-Host.</translation>
    </message>
    <message>
        <source>Update download %1 refused: plain HTTP is allowed only for a loopback address.</source>
        <translation>Update-Download %1 abgelehnt: unverschlüsseltes HTTP ist nur für eine Loopback-Adresse erlaubt.</translation>
    </message>
</context>
<context>
    <name>VolumeTexts</name>
    <message>
        <source>Unmute %1</source>
        <translation>Stummschaltung von %1 aufheben</translation>
    </message>
    <message>
        <source>Mute %1</source>
        <translation>%1 stummschalten</translation>
    </message>
    <message>
        <source>%1 volume</source>
        <translation>Lautstärke von %1</translation>
    </message>
    <message>
        <source>Muted</source>
        <translation>Stumm</translation>
    </message>
    <message>
        <source>%1 percent</source>
        <translation>%1 Prozent</translation>
    </message>
    <message>
        <source>%1%</source>
        <translation>%1&#xa0;%</translation>
    </message>
</context>
</TS>
