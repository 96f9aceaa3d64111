{{%AUTOESCAPE context="HTML"}}
<div class="lejant">Durum Açıklaması:
{{#DURUM}}<span class="durum d{{KOD}}">{{YAZI}}</span> {{/DURUM}}
</div>
