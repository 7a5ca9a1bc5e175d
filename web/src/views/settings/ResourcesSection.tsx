// Settings' Resources section: which installed player opens audio resources.
// The list is asked for once, the first time the General tab is shown while
// the dialog is open.
import { useEffect, useState } from "react";
import { installedAppChoices } from "../../model/installedApps";
import type { InstalledApp } from "../../platform/native/installedApps";
import { platformWords } from "../../platform/platformWords";
import { Section, SelectRow } from "./controls";

export interface AudioPlayers {
  list(): Promise<InstalledApp[]>;
}

export function ResourcesSection(props: { players: AudioPlayers; active: boolean; saved: string; onChange(patch: Record<string, unknown>): void }) {
  const { players, active, saved } = props;
  const [installed, setInstalled] = useState<InstalledApp[] | null>(null);
  const [asked, setAsked] = useState(false);
  useEffect(() => {
    if (!active || asked) return;
    setAsked(true);
    players.list().then(setInstalled, (reason) => {
      console.error("Music players:", reason);
      setInstalled([]);
    });
  }, [active, asked, players]);

  return (
    <Section title="Resources">
      <SelectRow
        label="Music player"
        description="Opens audio resources (MP3, WAV, M4A, …)."
        value={saved}
        options={installedAppChoices(platformWords.desktopDefaultApp, installed, saved)}
        onChange={(id) => props.onChange({ audioPlayer: id })}
      />
    </Section>
  );
}
