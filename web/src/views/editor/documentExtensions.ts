// The nodes and marks of the visual document, and the schema they make.
import { getSchema, type AnyExtension } from "@tiptap/core";
import type { Schema } from "@tiptap/pm/model";
import { StarterKit } from "@tiptap/starter-kit";
import { BLOCK_GROUP, isAllowedLinkAddress } from "../../model/markdown";
import { BlockGroup, GroupedDocument } from "./nodes/blockGroup";
import { Table, TableCell, TableHeader, TableRow } from "./nodes/table";
import { TabMarker } from "./nodes/tabMarker";

export function documentExtensions(): AnyExtension[] {
  return [
    StarterKit.configure({
      document: false,
      underline: false,
      // A group's last block decides, and the document's last block is never in a group.
      trailingNode: { notAfter: ["paragraph", BLOCK_GROUP] },
      link: {
        // Clicks never open links; the contact-link handler decides instead.
        openOnClick: false,
        autolink: true,
        linkOnPaste: true,
        protocols: ["addressbook"],
        isAllowedUri: (url) => isAllowedLinkAddress(url),
        HTMLAttributes: { target: null, rel: "noopener noreferrer nofollow" },
      },
    }),
    GroupedDocument,
    BlockGroup,
    TabMarker,
    Table,
    TableRow,
    TableHeader,
    TableCell,
  ];
}

let schema: Schema | null = null;

/** The schema of the visual document, for reading and writing outside an editor. */
export function documentSchema(): Schema {
  schema ??= getSchema(documentExtensions());
  return schema;
}
