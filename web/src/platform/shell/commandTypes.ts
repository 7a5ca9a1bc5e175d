// The one place where the page library meets the catalogue's generated types
// (web/src/generated is written by native/tools/gen_catalogue.py --ts).
import type { CommandArgs as CatalogueArgs, CommandName as CatalogueName } from "../../generated/commands";

export type CommandName = CatalogueName;
export type CommandArgs<N extends CommandName> = CatalogueArgs[N];
