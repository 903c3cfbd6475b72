<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AppDelegate</name>
    <message>
        <source>the running Halvane did not answer; starting another one.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AppUpdater</name>
    <message>
        <source>The update check was cancelled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update check timed out.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update feed is larger than 1 MiB.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn’t create the folder %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The download was cancelled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The download timed out.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The downloaded image is too large.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The download ended early.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DragTexts</name>
    <message>
        <source>Ungroup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Release to Ungroup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drop Here to Ungroup</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>GroupRowTexts</name>
    <message numerus="yes">
        <source>%n room(s)</source>
        <translation>
            <numerusform>%n room</numerusform>
            <numerusform>%n rooms</numerusform>
        </translation>
    </message>
    <message>
        <source>TV Audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paused</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not Playing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next Track</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speech</source>
        <extracomment>The short title of the Speech Enhancement pill</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speech Enhancement: On — Click to turn off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speech Enhancement: Off — Boost TV dialogue clarity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speech Enhancement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Night</source>
        <extracomment>The short title of the Night Sound pill</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Night Sound: On — Click to turn off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Night Sound: Off — Reduce loud sounds and boost quiet audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Night Sound</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drag onto another room to move it, or to the bottom of the menu to ungroup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drag onto another room to group</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>with Sub</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Group With</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ungroup %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable Speech Enhancement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable Speech Enhancement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable Night Sound</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable Night Sound</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not responding</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MprisState</name>
    <message>
        <source>TV Audio</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PanelTexts</name>
    <message numerus="yes">
        <source>%n group(s) playing</source>
        <translation>
            <numerusform>%n group playing</numerusform>
            <numerusform>%n groups playing</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n room(s)</source>
        <translation>
            <numerusform>%n room</numerusform>
            <numerusform>%n rooms</numerusform>
        </translation>
    </message>
    <message>
        <source>Release to ungroup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Group with %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drop on a room, or below to ungroup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drop on a room to group</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Searching…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn’t Reach Sonos</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Sonos Speakers Found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Make sure this computer is on the same network as your speakers.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Looking for Sonos speakers…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit Halvane</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Other Rooms</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>UPnP Is Turned Off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The speakers refuse control because UPnP is turned off on them. You can turn it on in the Sonos app’s settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refreshing…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Finding speakers…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Just now</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%nm ago</source>
        <extracomment>Minutes since the last refresh, abbreviated</extracomment>
        <translation>
            <numerusform>%nm ago</numerusform>
            <numerusform>%nm ago</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%ns ago</source>
        <extracomment>Seconds since the last refresh, abbreviated</extracomment>
        <translation>
            <numerusform>%ns ago</numerusform>
            <numerusform>%ns ago</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SonosClientError</name>
    <message>
        <source>Sonos speaker returned HTTP %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Sonos speakers found on your local network.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid Sonos speaker address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unexpected response from Sonos speaker.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Sonos speakers refuse control from this computer because UPnP is turned off on them. You can turn UPnP on in the Sonos app&apos;s settings.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SonosGroup</name>
    <message>
        <source>Group</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SonosStore</name>
    <message>
        <source>Group</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TVAudioToggleButton</name>
    <message>
        <source>On</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Off</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TrayIcon</name>
    <message>
        <source>Halvane — no music playing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>there is no system tray on this desktop yet; waiting for one to appear. The panel opens from Halvane&apos;s icon there.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a system tray appeared; the icon is in it now.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TrayMenu</name>
    <message>
        <source>Open Halvane</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start at Login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit Halvane</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add to Applications Menu</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UpdateRowTexts</name>
    <message>
        <source>Check for Updates…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check GitHub Releases for a newer version of Halvane</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checking for Updates…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checking GitHub Releases…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Up to Date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Halvane %1 is the latest version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update to v%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download, verify, and install Halvane v%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading v%1…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading Halvane v%1…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Installing Update…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Installing update and relaunching Halvane…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update Check Failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Install</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>v%1 available</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open the release page of Halvane v%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UpdaterError</name>
    <message>
        <source>GitHub returned HTTP %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloaded update failed SHA-256 verification.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn’t mount downloaded disk image.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Halvane.app was not found in the disk image.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloaded app has an unexpected bundle ID.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloaded app signature check failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn’t stage the downloaded app.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update feed %1 refused: plain HTTP is allowed only for a loopback address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update feed address “%1” is not a valid https:// host.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update download %1 refused: plain HTTP is allowed only for a loopback address.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VolumeTexts</name>
    <message>
        <source>Unmute %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mute %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 volume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Muted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 percent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1%</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
