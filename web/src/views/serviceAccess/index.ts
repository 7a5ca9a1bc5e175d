export { ALLOW_TEXT, DENY_TEXT, ServiceAccessDialog, serviceAccessTitle, type ServiceAccessDialogProps } from "./ServiceAccessDialog";
export { ServiceAccessHost, type ServiceAccessHostProps } from "./ServiceAccessHost";
