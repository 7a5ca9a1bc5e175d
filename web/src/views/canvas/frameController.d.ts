// The preview frame's controller text, made by the build (scripts/canvas-frame.ts).
declare module "virtual:canvas-frame-controller" {
  const text: string;
  export default text;
}
