// A whole document card and a whole public age recipient, in their exact forms.
export const CARD = `VelmarDocumentCard1:${"Ab-_".repeat(70)}xyA`;
export const OTHER_CARD = `VelmarDocumentCard1:${"Zz09".repeat(70)}_-Q`;
export const RECIPIENT = `age1${"qpzry9x8gf".repeat(5)}2tvdw0s3`;
