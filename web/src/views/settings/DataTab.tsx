// The Data tab: backups, resource archives and transfers. It finds the
// documents' resource folders each time it is shown and when the tree or
// the backup folder changes.
import { useEffect, useState } from "react";
import { findResourceFolders } from "../../model/backups";
import { BackupSection } from "./BackupSection";
import type { DataTabServices, DataWorkView } from "./dataServices";
import type { SettingsValues } from "./GeneralTab";
import { ResourceArchivesSection } from "./ResourceArchivesSection";
import { TransferSection } from "./TransferSection";

export function DataTab(props: SettingsValues & { active: boolean; home: string | null; services: DataTabServices; work: DataWorkView }) {
  const { active, services, work } = props;
  const [folders, setFolders] = useState<ReadonlyMap<string, string>>(new Map());
  const backupFolder = props.settings.backupFolder;

  useEffect(() => {
    if (!active) return;
    let current = true;
    void findResourceFolders(work.fileTree, (path) => services.managedResourceFolder(path)).then((found) => {
      if (current) setFolders(found);
    });
    return () => {
      current = false;
    };
  }, [active, work.fileTree, backupFolder, services]);

  return (
    <>
      <BackupSection {...props} folders={folders} />
      <ResourceArchivesSection active={active} folders={folders} services={services} />
      <TransferSection work={work} />
    </>
  );
}
